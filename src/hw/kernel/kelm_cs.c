// SPDX-License-Identifier: GPL-2.0
/*
 * kelm_cs: the waveform memory card, a 16-bit PC Card, for the measurement programs.
 *
 * The card answers on two I/O windows that the PCMCIA core hands out: four ports of its 8255
 * (ports A, B, C and the control word) and the bus-buffer control port. This driver asks for
 * both, switches the card's configuration on, and gives user space one misc device per card,
 * /dev/kelmN: a pread or pwrite of one byte at file offset = port number is one inb or outb on
 * that port. Any other port, or any other size, is refused with -EINVAL, so nothing outside the
 * card's windows is ever touched. The device's sysfs attributes io_base and io_second (decimal)
 * say where the windows start; the port library reads them and hands them to the program.
 *
 * No card IDs are built in: bind the card once by writing its manf_id and card_id to
 * /sys/bus/pcmcia/drivers/kelm_cs/new_id (see the project's README).
 */

#include <linux/fs.h>
#include <linux/idr.h>
#include <linux/io.h>
#include <linux/kernel.h>
#include <linux/kref.h>
#include <linux/miscdevice.h>
#include <linux/module.h>
#include <linux/mutex.h>
#include <linux/slab.h>
#include <linux/uaccess.h>

#include <pcmcia/cistpl.h>
#include <pcmcia/ds.h>

/* The 8255 takes four ports; the bus-buffer control is one. */
#define KELM_FIRST_WINDOW_PORTS 4
#define KELM_SECOND_WINDOW_PORTS 1

struct kelm_card {
	struct kref ref;		/* the probe's, and one per open file */
	struct mutex lock;		/* keeps remove from taking the card during a port access */
	struct pcmcia_device *link;	/* NULL once the card is removed */
	struct miscdevice misc;
	int index;			/* N of /dev/kelmN */
	char name[16];
	/* Fixed from probe on; read without the lock. */
	unsigned int io_base, io_base_ports;
	unsigned int io_second, io_second_ports;
};

static DEFINE_IDA(kelm_ida);

static void kelm_free(struct kref *ref)
{
	struct kelm_card *card = container_of(ref, struct kelm_card, ref);

	ida_free(&kelm_ida, card->index);
	kfree(card);
}

static bool kelm_port_in_windows(const struct kelm_card *card, loff_t port)
{
	return (port >= card->io_base && port < (loff_t)card->io_base + card->io_base_ports) ||
	       (port >= card->io_second &&
		port < (loff_t)card->io_second + card->io_second_ports);
}

static int kelm_open(struct inode *inode, struct file *file)
{
	/* misc_open put the miscdevice here and holds misc_mtx, which remove's
	 * misc_deregister takes too: the card cannot go away before the reference is taken.
	 */
	struct miscdevice *misc = file->private_data;
	struct kelm_card *card = container_of(misc, struct kelm_card, misc);

	kref_get(&card->ref);
	file->private_data = card;
	return 0;
}

static int kelm_release(struct inode *inode, struct file *file)
{
	struct kelm_card *card = file->private_data;

	kref_put(&card->ref, kelm_free);
	return 0;
}

static ssize_t kelm_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	struct kelm_card *card = file->private_data;
	loff_t port = *ppos;
	u8 value;

	if (count == 0)
		return 0;
	if (count != 1 || !kelm_port_in_windows(card, port))
		return -EINVAL;
	mutex_lock(&card->lock);
	if (!card->link) {
		mutex_unlock(&card->lock);
		return -ENODEV;
	}
	value = inb((u16)port);
	mutex_unlock(&card->lock);
	if (put_user(value, buf))
		return -EFAULT;
	/* The offset names a port, not a place in a stream: it stays where it is. */
	return 1;
}

static ssize_t kelm_write(struct file *file, const char __user *buf, size_t count,
			  loff_t *ppos)
{
	struct kelm_card *card = file->private_data;
	loff_t port = *ppos;
	u8 value;

	if (count == 0)
		return 0;
	if (count != 1 || !kelm_port_in_windows(card, port))
		return -EINVAL;
	if (get_user(value, buf))
		return -EFAULT;
	mutex_lock(&card->lock);
	if (!card->link) {
		mutex_unlock(&card->lock);
		return -ENODEV;
	}
	outb(value, (u16)port);
	mutex_unlock(&card->lock);
	return 1;
}

static const struct file_operations kelm_fops = {
	.owner = THIS_MODULE,
	.open = kelm_open,
	.release = kelm_release,
	.read = kelm_read,
	.write = kelm_write,
	.llseek = default_llseek,
};

static struct kelm_card *kelm_card_of(struct device *dev)
{
	/* misc_register makes the miscdevice the device's driver data. */
	struct miscdevice *misc = dev_get_drvdata(dev);

	return container_of(misc, struct kelm_card, misc);
}

static ssize_t io_base_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sysfs_emit(buf, "%u\n", kelm_card_of(dev)->io_base);
}
static DEVICE_ATTR_RO(io_base);

static ssize_t io_second_show(struct device *dev, struct device_attribute *attr, char *buf)
{
	return sysfs_emit(buf, "%u\n", kelm_card_of(dev)->io_second);
}
static DEVICE_ATTR_RO(io_second);

static struct attribute *kelm_attrs[] = {
	&dev_attr_io_base.attr,
	&dev_attr_io_second.attr,
	NULL,
};
ATTRIBUTE_GROUPS(kelm);

/* One configuration entry of the card's CIS: the core has put its I/O windows into
 * resource[0] and resource[1] (CONF_AUTO_SET_IO); ask for them.
 */
static int kelm_config_check(struct pcmcia_device *link, void *priv_data)
{
	/* Entry 0 is the card's default entry, not a configuration of its own. */
	if (link->config_index == 0)
		return -EINVAL;
	return pcmcia_request_io(link);
}

static int kelm_probe(struct pcmcia_device *link)
{
	struct kelm_card *card;
	int ret;

	card = kzalloc(sizeof(*card), GFP_KERNEL);
	if (!card)
		return -ENOMEM;
	kref_init(&card->ref);
	mutex_init(&card->lock);
	card->index = ida_alloc(&kelm_ida, GFP_KERNEL);
	if (card->index < 0) {
		ret = card->index;
		kfree(card);
		return ret;
	}

	link->config_flags |= CONF_AUTO_SET_IO;
	ret = pcmcia_loop_config(link, kelm_config_check, NULL);
	if (ret) {
		dev_err(&link->dev, "no configuration entry gives the card's I/O windows\n");
		goto fail;
	}
	if (resource_size(link->resource[0]) < KELM_FIRST_WINDOW_PORTS ||
	    resource_size(link->resource[1]) < KELM_SECOND_WINDOW_PORTS) {
		dev_err(&link->dev, "the card declares %pR and %pR, not its two I/O windows\n",
			link->resource[0], link->resource[1]);
		ret = -ENODEV;
		goto fail;
	}
	ret = pcmcia_enable_device(link);
	if (ret) {
		dev_err(&link->dev, "cannot enable the card's configuration: %d\n", ret);
		goto fail;
	}

	card->io_base = link->resource[0]->start;
	card->io_base_ports = resource_size(link->resource[0]);
	card->io_second = link->resource[1]->start;
	card->io_second_ports = resource_size(link->resource[1]);
	card->link = link;
	link->priv = card;

	snprintf(card->name, sizeof(card->name), "kelm%d", card->index);
	card->misc.minor = MISC_DYNAMIC_MINOR;
	card->misc.name = card->name;
	card->misc.fops = &kelm_fops;
	card->misc.parent = &link->dev;
	card->misc.groups = kelm_groups;
	ret = misc_register(&card->misc);
	if (ret) {
		dev_err(&link->dev, "cannot register /dev/%s: %d\n", card->name, ret);
		goto fail;
	}
	dev_info(&link->dev, "/dev/%s: ports %u-%u and %u-%u\n", card->name, card->io_base,
		 card->io_base + card->io_base_ports - 1, card->io_second,
		 card->io_second + card->io_second_ports - 1);
	return 0;

fail:
	pcmcia_disable_device(link);
	link->priv = NULL;
	kref_put(&card->ref, kelm_free);
	return ret;
}

static void kelm_remove(struct pcmcia_device *link)
{
	struct kelm_card *card = link->priv;

	/* No new opens from here on; files still open get -ENODEV. */
	misc_deregister(&card->misc);
	mutex_lock(&card->lock);
	card->link = NULL;
	mutex_unlock(&card->lock);
	pcmcia_disable_device(link);
	link->priv = NULL;
	kref_put(&card->ref, kelm_free);
}

/* Empty: the card's IDs are not known here, so the user adds them through new_id. */
static const struct pcmcia_device_id kelm_ids[] = {
	PCMCIA_DEVICE_NULL,
};
MODULE_DEVICE_TABLE(pcmcia, kelm_ids);

static struct pcmcia_driver kelm_driver = {
	.name = "kelm_cs",
	.owner = THIS_MODULE,
	.id_table = kelm_ids,
	.probe = kelm_probe,
	.remove = kelm_remove,
};
module_pcmcia_driver(kelm_driver);

MODULE_DESCRIPTION("Waveform memory card: its two I/O windows as /dev/kelmN");
MODULE_LICENSE("GPL");
